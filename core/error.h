#pragma once

#include <stdexcept>
#include <string>
#include <typeinfo>

#include "core/core_export.h"

namespace qn {

// Base of the product's own exceptions: the log lines print typeName(), so each
// type names itself readably instead of relying on the compiler's mangled name.
class QN_CORE_EXPORT Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char *typeName() const noexcept { return "Error"; }
};

#define QN_ERROR_TYPE(Name, Base)                                                                  \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char *typeName() const noexcept override {                                           \
            return #Name;                                                                          \
        }                                                                                          \
    }

// The compiler's name of a type, demangled ("qn::SettingsStore"); the mangled name
// when it cannot be.
QN_CORE_EXPORT std::string demangledTypeName(const std::type_info &type);

// The readable type name of any exception: ours name themselves, others are demangled.
QN_CORE_EXPORT std::string errorTypeName(const std::exception &error);
// The same for an exception_ptr; "unknown" for a non-std exception.
QN_CORE_EXPORT std::string errorTypeName(std::exception_ptr error);

} // namespace qn
