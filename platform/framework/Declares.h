#pragma once

#include "framework/Text.h"

#include <stdexcept>

namespace fw {

// Raised when a function looked up by name in a library is not there.
class FunctionNotFoundException : public std::runtime_error {
public:
    FunctionNotFoundException(const String& function, const String& library);
    const String& function() const { return m_function; }
    const String& library() const { return m_library; }

private:
    String m_function;
    String m_library;
};

// Raised when a nil object is used where an object is needed.
class NilObjectException : public std::runtime_error {
public:
    NilObjectException()
        : std::runtime_error("NilObjectException")
    { }
};

// Functions the program looks up by name at the moment of a call, as the framework's
// soft declares do. Stand-in libraries register what they provide.
namespace Declares {

using Entry = void (*)();

void registerFunction(const String& library, const String& name, Entry function);
// Null when the library does not provide the function (or a test removed it).
Entry find(const String& name, const String& library);
// As find, but raises FunctionNotFoundException.
Entry require(const String& name, const String& library);

// Test seams: make a function missing from every library, and undo it.
void removeFunction(const String& name);
void restoreFunctions();

} // namespace Declares

namespace System {
bool IsFunctionAvailable(const String& name, const String& library);
}

} // namespace fw
