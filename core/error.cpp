#include "core/error.h"

#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace qn {

std::string errorTypeName(const std::exception &error) {
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->typeName();
    const char *mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

std::string errorTypeName(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorTypeName(e);
    } catch (...) {
    }
    return "unknown";
}

} // namespace qn
