#pragma once
// Where the tests and benchmarks find the source tree (test data, report templates, scripts) and
// the programs and libraries of this build that they start or load. The build writes the values
// into one source of each test program and benchmark (cmake/LvModule.cmake, lv_build_paths), so
// that no other source carries a folder of its own: a test compiles to the same object in every
// clone, and a compiler cache filled in one folder serves a clone in another.
//
// A program defines the functions it was given; calling one it lacks fails at link time.

namespace lv::test {

// The project's source folder.
const char* sourceDir();
// Where the window tests save their screenshots (made when missing).
const char* screenshotDir();

// The crypto library and the GOST library of this build.
const char* greyfernLibraryPath();
const char* gostcryptLibraryPath();
// The crypto library's test variant with the GOST library's fault seam inside.
const char* greyfernSeamLibraryPath();

// Helper programs of the table tests: a second process sharing a table, and one that changes a
// table until it is killed.
const char* xbasePeerPath();
const char* xbaseChurnPath();

// Helper programs of the exchange and program tests.
const char* sessionChildPath();
const char* testCoderPath();
const char* bankSimulatorPath();
const char* demoWorkspacePath();

// The document-type plug-ins as laid out in the program folder's PLUGINS/.
const char* payrosterPluginPath();
const char* tillbookPluginPath();
// Document-type plug-ins of the host's tests (currency/testing/fake_plugin.cpp): a plug-in, a
// second one with other texts, and libraries that are not plug-ins (no IsPluginFreeDocs, one
// answering 2, one without GetMaskDescription).
const char* fakePluginPath();
const char* fakePluginSecondPath();
const char* fakePluginUnmarkedPath();
const char* fakePluginTwoPath();
const char* fakePluginNoMaskPath();

}  // namespace lv::test
