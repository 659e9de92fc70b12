/*
 * Keeps a process-wide table of functions registered under a library and a name, plus a set of
 * names hidden by tests. find, require and IsFunctionAvailable all go through find, so a removed
 * name is missing from every library until restoreFunctions clears the set.
 */
#include "framework/Declares.h"

#include <map>
#include <set>
#include <utility>

namespace fw {

FunctionNotFoundException::FunctionNotFoundException(const String& function, const String& library)
    : std::runtime_error("Function " + function + " not found in " + library)
    , m_function(function)
    , m_library(library)
{ }

namespace {
struct Registry {
    std::map<std::pair<String, String>, Declares::Entry> functions; // (library, name)
    std::set<String> removed;
};
Registry& registry()
{
    static Registry r;
    return r;
}
} // namespace

namespace Declares {

void registerFunction(const String& library, const String& name, Entry function)
{
    // Registering the same library and name again replaces the earlier entry.
    registry().functions[{library, name}] = function;
}

Entry find(const String& name, const String& library)
{
    Registry& r = registry();
    if (r.removed.count(name))
        return nullptr;
    // Library names compare without case, as library names compare on the target system.
    for (const auto& [key, fn] : r.functions) {
        if (key.second == name && textEquals(key.first, library))
            return fn;
    }
    return nullptr;
}

Entry require(const String& name, const String& library)
{
    if (Entry fn = find(name, library))
        return fn;
    throw FunctionNotFoundException(name, library);
}

void removeFunction(const String& name) { registry().removed.insert(name); }
void restoreFunctions() { registry().removed.clear(); }

} // namespace Declares

namespace System {
bool IsFunctionAvailable(const String& name, const String& library) { return Declares::find(name, library) != nullptr; }
} // namespace System

} // namespace fw
