#pragma once
// The programs built from this tree and the points in which regbridge-early differs from
// regbridge. Chosen once when a program starts.
#include <QString>

enum class Build { Regbridge, Early, Lw };

// The program's name: "regbridge", "regbridge-early" or "regbridge-lw".
QString buildName(Build build);

struct BuildOptions {
    Build build = Build::Regbridge;
    // The plan gives the three two-register data types a step of 2 (regbridge-early).
    bool wideStepTwo = false;
    // Answers are decoded whatever their length byte 5 says (regbridge-early); regbridge decodes
    // only when it is 6, as its devices echo the request's header.
    bool decodeAnyLength = false;

    static BuildOptions forBuild(Build build);
};
