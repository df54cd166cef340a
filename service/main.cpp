/*
 * Runs the platform host with the digest from engine_digest.h.
 */
#include "engine_digest.h"
#include "hub/host.h"

int main() {
  return brisolan::host_main(VELMORA_ENGINE_DIGEST);
}
