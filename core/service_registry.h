#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/error.h"

namespace qn {

QN_ERROR_TYPE(ServiceRegistryError, Error);

// The app-wide registry of services by type and optional instance name.
// Lazy singletons are built on first lookup and owned here for the life of the
// registry; factories build a new instance on every lookup, owned by the caller.
class ServiceRegistry {
public:
    ServiceRegistry() = default;
    ServiceRegistry(const ServiceRegistry &) = delete;
    ServiceRegistry &operator=(const ServiceRegistry &) = delete;
    ~ServiceRegistry();

    // The process's registry, filled by registerServices at start-up.
    static ServiceRegistry &instance();

    template <class T>
    void registerLazySingleton(std::function<std::unique_ptr<T>()> builder,
                               const QString &instanceName = {}) {
        add(key<T>(instanceName), Kind::lazy, typeid(T),
            [builder = std::move(builder)]() -> Holder {
                return Holder(builder().release(), [](void *p) { delete static_cast<T *>(p); });
            });
    }

    template <class T> void registerFactory(std::function<std::unique_ptr<T>()> builder) {
        add(key<T>({}), Kind::factory, typeid(T), [builder = std::move(builder)]() -> Holder {
            return Holder(builder().release(), [](void *p) { delete static_cast<T *>(p); });
        });
    }

    // A second, narrower type of an already registered singleton: its lookup gives
    // the very instance registered under First.
    template <class Second, class First> void registerSecondType() {
        static_assert(std::is_base_of_v<Second, First> || std::is_same_v<Second, First>);
        add(key<Second>({}), Kind::lazy, typeid(Second), [this]() -> Holder {
            Second *same = &locateService<First>();
            return Holder(same, [](void *) {});
        });
    }

    // The instance of a lazy singleton, built on the first lookup.
    template <class T> T &locateService(const QString &instanceName = {}) {
        return *static_cast<T *>(locate(key<T>(instanceName), typeid(T), instanceName));
    }

    // A new instance from a factory, owned by the caller.
    template <class T> std::unique_ptr<T> makeService() {
        return std::unique_ptr<T>(static_cast<T *>(make(key<T>({}), typeid(T))));
    }

    template <class T> bool isRegistered(const QString &instanceName = {}) const {
        return m_registrations.count(key<T>(instanceName)) != 0;
    }

    // Whether a singleton has been built (a lookup would not build it now).
    template <class T> bool isBuilt(const QString &instanceName = {}) const {
        const auto found = m_registrations.find(key<T>(instanceName));
        return found != m_registrations.end() && found->second.instance != nullptr;
    }

    // Releases every singleton built so far, in reverse build order; the
    // registrations stay, so a later lookup builds afresh.
    void teardown();

    // Runs fn with reassignment allowed; the allowance ends even when fn fails.
    void withReassignment(const std::function<void()> &fn);

private:
    enum class Kind { lazy, factory };
    using Holder = std::unique_ptr<void, void (*)(void *)>;
    using Key = std::pair<std::type_index, QString>;
    struct Registration {
        Kind kind;
        std::function<Holder()> build;
        Holder instance{nullptr, [](void *) {}};
        bool building = false;
    };

    template <class T> static Key key(const QString &name) {
        return {std::type_index(typeid(T)), name};
    }
    // Type names are worked out only for a failure's message: every lookup would otherwise
    // demangle one, hundreds of them on the way to the first frame.
    void add(Key key, Kind kind, const std::type_info &type, std::function<Holder()> build);
    void *locate(const Key &key, const std::type_info &type, const QString &instanceName);
    void *make(const Key &key, const std::type_info &type);

    std::map<Key, Registration> m_registrations;
    std::vector<Key> m_buildOrder; // singletons are released in reverse build order
    bool m_allowReassignment = false;
};

// Shorthands for the process's registry.
template <class T> T &locateService(const QString &instanceName = {}) {
    return ServiceRegistry::instance().locateService<T>(instanceName);
}
template <class T> std::unique_ptr<T> makeService() {
    return ServiceRegistry::instance().makeService<T>();
}

} // namespace qn
