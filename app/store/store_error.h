#pragma once
// Errors of the local data store that reach the caller. Callers catch them (std::exception) and
// turn them into their own result; none may reach the event loop.

#include <stdexcept>
#include <string>

// The database cannot be opened or used, or a stored text cannot be read the way a save needs it.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A save refused by the state of the data: "Record changed on another device",
// "Account name already in use".
class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
