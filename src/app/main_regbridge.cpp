#include "app/driver_main.h"

int main(int argc, char** argv) { return runDriver(argc, argv, Build::Regbridge); }
