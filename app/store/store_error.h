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

// Why the data refused a change. Callers tell refusals apart by this code, never by the text.
enum class StateRefusal {
    other,              // a refusal of the caller's own rule (a validator's)
    changedElsewhere,   // "Record changed on another device"
    accountNameInUse,   // "Account name already in use"
    invalidPayment,     // "invalid payment"
    paymentPredatesDebt,  // "payment predates debt"
    duplicateParty,     // "duplicate party"
};

// A save refused by the state of the data; what() is the diagnostic text, refusal() the code.
class StateError : public std::runtime_error {
public:
    StateError(StateRefusal refusal, const std::string& what) : std::runtime_error(what), refusal_(refusal) {}
    // A refusal of a validator's own rule.
    explicit StateError(const std::string& what) : StateError(StateRefusal::other, what) {}

    StateRefusal refusal() const noexcept { return refusal_; }

private:
    StateRefusal refusal_;
};
