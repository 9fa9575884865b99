// The runtime's default handler for an exception nobody caught prints its demangled
// type to a console the installer does not have, and links a C++ demangler in for it
// (some 40 KB). Every handler Win32 calls back into catches at its boundary, so this
// only ever ends the process.

#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
