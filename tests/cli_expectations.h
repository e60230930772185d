// SPDX-License-Identifier: MIT
// The exact texts stallviz prints for --help and for the theme list, shared by the parser's
// unit tests and the tests of the real executable.
#pragma once

#include <string>

#include "app/version.h"

// These strings are the exact text that the command-line checks compare against, byte for byte, so
// spacing, order of rows and the last newline all count. The usage text serves twice: alone as the
// whole standard output of --help, and after an "error: ..." line for a malformed option. The
// theme list is shared in the same way between a bare --theme and an unknown theme name. Being
// inline, each string may be included by several test sources without a clash at link time.
inline const std::string stallviz_usage_text =
    "usage: stallviz [common options] [app options]\n"
    "app options: none (GUI app; common options above)\n"
    "common options:\n"
    "  --help                 show this help and exit 0 (no GUI)\n"
    "  --version              print app name + version and exit 0\n"
    "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
    "  --theme=<name>         same; MARIGOLD_THEME env fallback, CLI wins\n"
    "  --geometry WxH         window size, 200x150..7680x4320\n"
    "  --fullscreen           fullscreen window\n"
    "  --screenshot FILE.png  capture own window after settle, then exit\n"
    "  --verbose / --quiet    log verbosity\n"
    "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
    "                         MARIGOLD_RENDER_MODE env fallback)\n"
    "  --prerender            retained + warm caches on first frame\n"
    "  --logging FILE.csv     CSV log (append; header timestamp,app,event,psi_cpu_some_avg10,"
    "psi_mem_some_avg10,psi_io_some_avg10)\n"
    "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";

// Built from stallviz_version, so a new version number needs no edit here. The std::string at the
// front makes each + a concatenation.
inline const std::string version_text = std::string("stallviz ") + stallviz_version + "\n";

// Adjacent literals join into one, so the dracula entry is a single output line although it is
// split here.
inline const std::string theme_list_text =
    "Available themes (--theme <name> or MARIGOLD_THEME=<name>):\n"
    "  github-dark          GitHub Primer dark; most-installed VS Code color theme family. (dark)\n"
    "  one-dark             Atom One Dark blue-grey dark theme. (dark)\n"
    "  dracula              Dark purple-grey with candy-bright pink, purple, green and cyan. "
    "(dark)\n"
    "  monokai              Sublime-era olive-black with hot pink, lime and orange. (dark)\n"
    "  tokyo-night          Deep blue-black city-night palette with neon blue and violet. (dark)\n"
    "  catppuccin-mocha     Soothing pastel dark flavour of Catppuccin. (dark)\n"
    "  nord                 Arctic north-bluish polar-night and frost palette. (dark)\n"
    "  solarized-dark       CIELAB-designed low-contrast teal-on-navy classic. (dark)\n"
    "  gruvbox-dark         Warm retro-groove browns, cream, mustard and orange. (dark)\n"
    "  github-light         GitHub Primer light; familiar white and blue-grey. (light)\n"
    "  catppuccin-latte     Pastel light flavour of Catppuccin. (light)\n"
    "  solarized-light      Ink-on-cream Solarized counterpart sharing the accent set. (light)\n";
