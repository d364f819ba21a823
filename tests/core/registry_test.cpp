/*
 * Checks how ServiceRegistry builds, shares, replaces and releases services. Small local types
 * make this visible: some count their constructions, some log their destruction, and others differ
 * only in type. Builders are registered first and run at lookup, and a builder may look up other
 * services, which is what sets the build order, the release order and the possibility of a cycle.
 * A log written by destructors has to outlive the registry that owns the services.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/service_registry.h"

namespace qn {
namespace {

struct Counter {
    // Shared by the whole program and raised by other tests too, so a test that reads it sets it
    // to zero first.
    static inline int built = 0;
    Counter() { ++built; }
    virtual ~Counter() = default;
};
// The virtual destructor lets a Wide be owned and deleted through a Narrow pointer, and makes the
// dynamic_cast further down possible.
struct Narrow {
    virtual ~Narrow() = default;
};
struct Wide : Narrow {};
struct Dependent {
    explicit Dependent(Counter &c)
        : counter(c) {}
    // Kept as a reference, so its address tells which Counter the builder passed in.
    Counter &counter;
};

TEST(ServiceRegistry, LazySingletonIsBuiltOnceOnFirstLookup) {
    ServiceRegistry r;
    Counter::built = 0;
    r.registerLazySingleton<Counter>([] { return std::make_unique<Counter>(); });
    EXPECT_EQ(Counter::built, 0);
    Counter &a = r.locateService<Counter>();
    Counter &b = r.locateService<Counter>();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(Counter::built, 1);
}

// Appends its name to the caller's list when destroyed. The list is held by reference and must
// live longer than the object.
struct Recorded {
    Recorded(QStringList &log, QString name)
        : log(log)
        , name(std::move(name)) {}
    ~Recorded() { log << name; }
    QStringList &log;
    QString name;
};
// First and Second add nothing but a type of their own, which gives each its own registration.
struct First : Recorded {
    using Recorded::Recorded;
};
struct Second : Recorded {
    using Recorded::Recorded;
};

TEST(ServiceRegistry, TeardownReleasesSingletonsInReverseBuildOrder) {
    // Declared before the registry, so it is destroyed after it and is still there for any late
    // release.
    QStringList released;
    ServiceRegistry r;
    r.registerLazySingleton<First>([&] { return std::make_unique<First>(released, "first"); });
    r.registerLazySingleton<Second>([&] {
        r.locateService<First>(); // built before, so released after
        return std::make_unique<Second>(released, "second");
    });
    // This one lookup builds both: Second's builder asks for First, which is therefore complete
    // before Second is.
    r.locateService<Second>();
    r.teardown();
    EXPECT_EQ(released, (QStringList{"second", "first"}));
    // The registrations stay: a later lookup builds afresh, and teardown runs once.
    r.locateService<First>();
    r.teardown();
    r.teardown();
    EXPECT_EQ(released, (QStringList{"second", "first", "first"}));
}

TEST(ServiceRegistry, FactoryBuildsOnEveryLookupWithSharedDependencies) {
    ServiceRegistry r;
    r.registerLazySingleton<Counter>([] { return std::make_unique<Counter>(); });
    // The builder runs for each makeService, but the lookup inside it returns the same Counter
    // both times.
    r.registerFactory<Dependent>(
        [&r] { return std::make_unique<Dependent>(r.locateService<Counter>()); });
    // makeService hands the object over to the caller, who frees it.
    auto one = r.makeService<Dependent>();
    auto two = r.makeService<Dependent>();
    EXPECT_NE(one.get(), two.get());
    EXPECT_EQ(&one->counter, &two->counter);
}

TEST(ServiceRegistry, InstanceNamesAndSecondTypes) {
    ServiceRegistry r;
    r.registerLazySingleton<Counter>([] { return std::make_unique<Counter>(); }, "google");
    r.registerLazySingleton<Counter>([] { return std::make_unique<Counter>(); }, "apple");
    EXPECT_NE(&r.locateService<Counter>("google"), &r.locateService<Counter>("apple"));
    // A lookup without a name does not fall back to a named registration.
    EXPECT_THROW(r.locateService<Counter>(), ServiceRegistryError);

    r.registerLazySingleton<Wide>([] { return std::make_unique<Wide>(); });
    // Narrow becomes another way to the one Wide object; no second object is built for it.
    r.registerSecondType<Narrow, Wide>();
    EXPECT_EQ(&r.locateService<Narrow>(), static_cast<Narrow *>(&r.locateService<Wide>()));
}

TEST(ServiceRegistry, ErrorsNameTheType) {
    ServiceRegistry r;
    try {
        r.locateService<Counter>();
        FAIL();
    } catch (const ServiceRegistryError &e) {
        EXPECT_NE(std::string(e.what()).find("Counter"), std::string::npos);
    }
    r.registerLazySingleton<Counter>([] { return std::make_unique<Counter>(); }, "google");
    try {
        // The same type under the same name is refused at registration, before any lookup, and the
        // message carries both.
        r.registerLazySingleton<Counter>([] { return std::make_unique<Counter>(); }, "google");
        FAIL();
    } catch (const ServiceRegistryError &e) {
        EXPECT_NE(std::string(e.what()).find("Counter"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("google"), std::string::npos);
    }
    // Counter has only a lazy singleton here, and makeService does not accept that in place of a
    // factory.
    EXPECT_THROW(r.makeService<Counter>(), ServiceRegistryError);
}

TEST(ServiceRegistry, ReassignmentOnlyInsideOverrides) {
    ServiceRegistry r;
    r.registerLazySingleton<Narrow>([] { return std::make_unique<Narrow>(); });
    // Replaces the builder before the first lookup, so no Narrow has been built yet.
    r.withReassignment(
        [&] { r.registerLazySingleton<Narrow>([] { return std::make_unique<Wide>(); }); });
    // The cast succeeds only if the object is a Wide, which tells that the replacing builder ran.
    EXPECT_NE(dynamic_cast<Wide *>(&r.locateService<Narrow>()), nullptr);
    EXPECT_THROW(r.registerLazySingleton<Narrow>([] { return std::make_unique<Narrow>(); }),
                 ServiceRegistryError);
    // A failing override still ends the allowance.
    EXPECT_THROW(r.withReassignment([] { throw std::runtime_error("boom"); }), std::runtime_error);
    // This would pass without an exception if the throw above had left reassignment switched on.
    EXPECT_THROW(r.registerLazySingleton<Narrow>([] { return std::make_unique<Narrow>(); }),
                 ServiceRegistryError);
}

TEST(ServiceRegistry, FailingBuilderLeavesNothingAndRetries) {
    ServiceRegistry r;
    int attempts = 0;
    // Throws on the first call and succeeds on the second.
    r.registerLazySingleton<Counter>([&]() -> std::unique_ptr<Counter> {
        if (++attempts == 1)
            throw std::runtime_error("not yet");
        return std::make_unique<Counter>();
    });
    EXPECT_THROW(r.locateService<Counter>(), std::runtime_error);
    // The failure is not remembered: the builder runs again. Later lookups return the object built
    // here, so attempts stays at 2.
    EXPECT_NO_THROW(r.locateService<Counter>());
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(&r.locateService<Counter>(), &r.locateService<Counter>());
    EXPECT_EQ(attempts, 2);
}

// Each service notes its release; the later built ones use the earlier ones.
struct Released {
    // Static because the Service destructors are given no log of their own; the test that reads it
    // clears it first.
    static inline std::vector<std::string> order;
};
// Each N is a separate type and so a separate registration.
template <int N> struct Service {
    ~Service() { Released::order.push_back("service " + std::to_string(N)); }
};

TEST(ServiceRegistry, SingletonsAreReleasedInReverseBuildOrder) {
    Released::order.clear();
    {
        ServiceRegistry r;
        // Registered in one order, built in another: the build order counts.
        r.registerLazySingleton<Service<1>>([] { return std::make_unique<Service<1>>(); });
        // Service<3> is registered only further down; that works because the builder runs at
        // lookup, not at registration.
        r.registerLazySingleton<Service<2>>([&r] {
            r.locateService<Service<3>>();
            return std::make_unique<Service<2>>();
        });
        r.registerLazySingleton<Service<3>>([] { return std::make_unique<Service<3>>(); });
        r.registerLazySingleton<Service<4>>([] { return std::make_unique<Service<4>>(); });
        // Built 1, 3, 2: neither the registration order nor the order of the types.
        r.locateService<Service<1>>();
        r.locateService<Service<2>>();
        // Service<4> is never built, so never released.
        EXPECT_TRUE(Released::order.empty());
    }
    // The registry went out of scope at the brace above, so its destructor released the services
    // without a call to teardown.
    EXPECT_EQ(Released::order, (std::vector<std::string>{"service 2", "service 3", "service 1"}));
}

TEST(ServiceRegistry, ACycleIsReportedAndLeavesNothingBuilt) {
    ServiceRegistry r;
    // 5 asks for 6 and 6 asks for 5 again while 5 is still being built, so neither builder reaches
    // its make_unique.
    r.registerLazySingleton<Service<5>>([&r] {
        r.locateService<Service<6>>();
        return std::make_unique<Service<5>>();
    });
    r.registerLazySingleton<Service<6>>([&r] {
        r.locateService<Service<5>>();
        return std::make_unique<Service<6>>();
    });
    try {
        r.locateService<Service<5>>();
        FAIL() << "a cycle must fail";
    } catch (const ServiceRegistryError &e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("circular dependency"), std::string::npos) << what;
        EXPECT_NE(what.find("Service<5>"), std::string::npos) << what;
    }
    // Nothing half-built stays behind: the same cycle is reported again, not a hang.
    EXPECT_THROW(r.locateService<Service<6>>(), ServiceRegistryError);
}

} // namespace
} // namespace qn
