#pragma once

class GlobalState;
class Preferences;

// Tells the user, through the global notices, what storage could not do: a file whose write
// failed in the background (once per file until it is written again, also for failures from
// before this call) and a WebDAV password that no credential store keeps. The notices reach
// the user once a presenter is installed; call this after that.
void tellStorageProblems(GlobalState& global, Preferences& preferences);
