// What the C++ runtime raises when a container is misused or too large. Its own
// versions build the standard error classes, which carry a second, reference-counted
// string implementation and a random-number device with them: about 70 KB of the
// installer. These raise the same kinds of error with the runtime's own message, and
// the prompt shows it as it would any other. Were the runtime's versions still
// needed by something, the link would fail on the duplicate definitions.

#include <exception>
#include <new>

namespace {

class LibraryError : public std::exception {
public:
    explicit LibraryError(const char* message) : message_(message) {}
    const char* what() const noexcept override { return message_; }

private:
    const char* message_;
};

}  // namespace

namespace std {

void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }
void __throw_length_error(const char* message) { throw LibraryError(message); }
void __throw_logic_error(const char* message) { throw LibraryError(message); }
// The format's arguments (an index and a size) are left out of the message.
void __throw_out_of_range_fmt(const char* format, ...) { throw LibraryError(format); }

}  // namespace std
