#pragma once

class QWidget;

// SIGTERM and SIGINT close the window the way a person closing it would, so the program ends
// through its normal path (exit code 0) when the session or a terminal asks it to stop.
void closeWindowOnTerminationSignals(QWidget* window);
