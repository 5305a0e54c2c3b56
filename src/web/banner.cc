/*
 * Prints the start-up banner: a rule of underscores, the title lines centred in the same width,
 * another rule, then the local address with the given port and the "PROGRAM LOG:" heading that log
 * lines follow.
 */
#include "web/banner.h"

#include <string>

namespace densora {
namespace {

// Width of both rules and of every padded title line.
constexpr size_t kWidth = 66;

// The title, centred in the width of the rule.
const char* const kTitle[] = {
    R"( ____                                  )", R"(|  _ \  ___ _ __  ___  ___  _ __ __ _  )",
    R"(| | | |/ _ \ '_ \/ __|/ _ \| '__/ _` | )", R"(| |_| |  __/ | | \__ \ (_) | | | (_| | )",
    R"(|____/ \___|_| |_|___/\___/|_|  \__,_| )", R"(                                       )",
};

// Centres by putting half the spare width on the left and filling the rest with spaces; a
// 39-character line gets 13 spaces before it and 14 after it.
std::string Padded(const std::string& art) {
  size_t left = (kWidth - art.size()) / 2;
  std::string line(left, ' ');
  line += art;
  line.resize(kWidth, ' ');
  return line;
}

}  // namespace

void startupDisplay(long long port, std::ostream& out) {
  const std::string rule(kWidth, '_');
  out << rule << "\n";
  for (const char* line : kTitle) out << Padded(line) << "\n";
  out << rule << "\n";
  out << "\nWelcome to the X-Ray Image Processing Program\n\n";
  out << "Please access the program via:\n";
  out << "http://localhost:" << port << "/\n";
  out << "\nType 'Ctrl+C' or close this window to terminate the program.\n\n";
  out << "PROGRAM LOG:\n";
  // Flushed so the banner is out before any log line.
  out.flush();
}

}  // namespace densora
