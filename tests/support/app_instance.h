#pragma once
// Tests that need an event loop call this first: it creates a QCoreApplication once per test
// program, unless the program made an application object of its own.
void ensureCoreApplication();
