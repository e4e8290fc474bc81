#pragma once
// Names of the files built into the program (Qt resource paths).

namespace lv::resources {

// The title picture of the start-up window, 480x300.
inline constexpr const char* kTitulPicture = ":/pictures/titul.png";

// True when the built-in files are present (the library was linked whole).
bool available();

}  // namespace lv::resources
