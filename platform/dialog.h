#pragma once
// The start dialog IPDialog, run modally with no owner window. Returns when it is accepted
// (DialogArgs set, or untouched for an empty target); Close, Escape and the close box end
// the process with status -1. Where no dialog can be shown it returns at once.
void RunIPDialog();
