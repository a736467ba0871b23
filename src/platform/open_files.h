#pragma once
// The number of files (connections among them) the process may hold open.

// Raises the process's soft limit of open files to at least `wanted`, as far as its hard limit
// allows; never lowers it.
void raiseOpenFileLimit(int wanted);
