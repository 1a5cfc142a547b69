/*
 * Builds the lines the main window's memo opens with: a version banner, the local API's root and
 * api/v2 addresses on the given port, a hint about LAN addresses and the hint to read the log.
 */
#include "connector/shell/StartMemo.h"

namespace rivonex::shell {

std::vector<std::string> StartMemoLines(const std::string& AVersion, int APort) {
  const std::string Local = "  http://localhost:" + std::to_string(APort) + "/";
  return {"--- v." + AVersion + " ---",
          "URL:",
          Local,
          "або",
          Local + "api/v2/",
          "або",
          "  взамін localhost IP-адрес в локальній мережі",
          std::string(19, '-'),
          "",
          "",
          "<< Для відображення лога, потрібно в контекстному меню вибрати \"Зчитати лог\" >>"};
}

}  // namespace rivonex::shell
