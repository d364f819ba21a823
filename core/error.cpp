/*
 * Finds a printable type name for an exception: its own typeName() if it is an Error, otherwise
 * the demangled name of its dynamic type.
 */
#include "core/error.h"

#include <cxxabi.h>
#include <memory>

namespace qn {

std::string demangledTypeName(const std::type_info &type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence the free.
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

std::string errorTypeName(const std::exception &error) {
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->typeName();
    return demangledTypeName(typeid(error));
}

std::string errorTypeName(std::exception_ptr error) {
    try {
        // Rethrowing needs a real exception; a null pointer falls through to "unknown".
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorTypeName(e);
    } catch (...) {
        // Not a std::exception: it has no name to give.
    }
    return "unknown";
}

} // namespace qn
