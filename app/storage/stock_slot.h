#pragma once
// The shop's stock state of a run (its lots in memory and its queue of stock moves) belongs to the
// stock module, which the core of the program does not know. The application context only owns it
// through this slot, so there is one per run and not a global, and the wipe of all databases can
// tell it to forget the lots it holds.

class StockSlot {
public:
    virtual ~StockSlot() = default;
    // Called once all databases were wiped: the lots kept in memory are dropped and read again
    // from storage at their next use. Writes nothing.
    virtual void afterWipe() = 0;
};
