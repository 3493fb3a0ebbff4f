// The version the programs print for --version, defined by the build.
#pragma once

#ifndef RINGBOX_VERSION
#define RINGBOX_VERSION "dev"
#endif
