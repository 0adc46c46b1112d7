// quorvix in a web page: the game on the WebHost.
#include "core/flow.h"
#include "platform/platform.h"
#include "platform/web/web_host.h"

int main() {
  qx::web::WebHost host;
  qx::Platform platform(host);
  return qx::runProgram(platform);
}
