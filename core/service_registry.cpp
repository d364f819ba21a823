/*
 * Keeps builders under a type and a name, runs them on lookup and hands out untyped pointers that
 * the header's templates cast back. A singleton is stored in its registration, and its key joins
 * the build order once its builder has succeeded. Services looked up during a build therefore come
 * earlier in that order, and teardown, walking it backwards, destroys the dependant first. A
 * factory's result is not stored.
 */
#include "core/service_registry.h"

namespace qn {
namespace {

QString nameOf(const std::type_info &type) {
    return QString::fromStdString(demangledTypeName(type));
}

} // namespace

ServiceRegistry::~ServiceRegistry() {
    teardown();
}

void ServiceRegistry::teardown() {
    // One at a time from the back: a destructor may still look up a service built
    // before it.
    while (!m_buildOrder.empty()) {
        const Key key = m_buildOrder.back();
        // Popped before the release: if the destructor builds another service, that one is
        // appended and a later round releases it.
        m_buildOrder.pop_back();
        auto found = m_registrations.find(key);
        if (found != m_registrations.end()) {
            // Emptied before the destructor runs, so a lookup of this key from there cannot return
            // the dying object.
            Holder released = std::move(found->second.instance);
            found->second.instance = Holder(nullptr, [](void *) {});
            released.reset();
        }
    }
}

ServiceRegistry &ServiceRegistry::instance() {
    // Never destroyed: the host ends App through teardown() once the event loop has
    // ended, and nothing may run after static destruction.
    static ServiceRegistry *registry = new ServiceRegistry();
    return *registry;
}

void ServiceRegistry::withReassignment(const std::function<void()> &fn) {
    m_allowReassignment = true;
    try {
        fn();
    } catch (...) {
        m_allowReassignment = false;
        throw;
    }
    m_allowReassignment = false;
}

void ServiceRegistry::add(Key key, Kind kind, const std::type_info &type,
                          std::function<Holder()> build) {
    auto found = m_registrations.find(key);
    if (found != m_registrations.end()) {
        if (!m_allowReassignment) {
            QString what = "already registered: " + nameOf(type);
            if (!key.second.isEmpty())
                what += " (instance name " + key.second + ")";
            throw ServiceRegistryError(what.toStdString());
        }
        // Also destroys an instance already built, so no reference to it may still be in use. Its
        // key stays in the build order; if the replacement is built too, the key is there twice
        // and the second release finds an empty holder.
        m_registrations.erase(found);
    }
    m_registrations.emplace(std::move(key), Registration{kind, std::move(build)});
}

void *ServiceRegistry::locate(const Key &key, const std::type_info &type,
                              const QString &instanceName) {
    auto found = m_registrations.find(key);
    if (found == m_registrations.end()) {
        QString what = "not registered: " + nameOf(type);
        if (!instanceName.isEmpty())
            what += " (instance name " + instanceName + ")";
        throw ServiceRegistryError(what.toStdString());
    }
    Registration &r = found->second;
    if (r.kind == Kind::factory)
        throw ServiceRegistryError(("a factory, not a singleton: " + nameOf(type)).toStdString());
    if (r.instance)
        return r.instance.get();
    // If A's builder looks up B and B's builder looks up A, the second lookup of A ends here
    // instead of recursing forever.
    if (r.building)
        throw ServiceRegistryError(
            ("circular dependency while building " + nameOf(type)).toStdString());
    r.building = true;
    try {
        // The builder may look up other services, so the map may grow meanwhile;
        // std::map keeps r valid. A throwing builder leaves nothing behind.
        Holder built = r.build();
        r.building = false;
        if (!built)
            throw ServiceRegistryError(("builder gave nothing: " + nameOf(type)).toStdString());
        r.instance = std::move(built);
        // With A looking up B, B is pushed first and A second, so teardown destroys A while B
        // still exists.
        m_buildOrder.push_back(key);
        return r.instance.get();
    } catch (...) {
        r.building = false;
        throw;
    }
}

void *ServiceRegistry::make(const Key &key, const std::type_info &type) {
    auto found = m_registrations.find(key);
    if (found == m_registrations.end())
        throw ServiceRegistryError(("not registered: " + nameOf(type)).toStdString());
    Registration &r = found->second;
    if (r.kind != Kind::factory)
        throw ServiceRegistryError(("a singleton, not a factory: " + nameOf(type)).toStdString());
    Holder built = r.build();
    if (!built)
        throw ServiceRegistryError(("builder gave nothing: " + nameOf(type)).toStdString());
    // Gives up ownership without running the deleter; makeService wraps the pointer in the
    // caller's unique_ptr.
    return built.release();
}

} // namespace qn
