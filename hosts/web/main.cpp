// quorvix in a web page: the game on the WebHost.
#include "hosts/web/web_host.h"
#include "platform/platform.h"
#include "program/program.h"

int main() {
  qx::web::WebHost host;
  qx::Platform platform(host);
  return qx::runProgram(platform);
}
