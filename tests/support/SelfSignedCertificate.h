#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace trevalo::testing {

// A self-signed certificate for 127.0.0.1 (its own authority), valid for a century.
inline constexpr const char* kSelfSignedCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUEjlw09stuxycu1NSqzJ4VoLyPMswCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIwNjA5NTkwMloYDzIxMjYxMTEy
MDk1OTAyWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQB+GDy5tm80bx3d11cY2n1S5zeP5r3vl1tXhToNhbDY1O9Eu6alhwW
sMyZ7h1q9Dh3X4lskZNz4Y5vza9w1osIo2QwYjAdBgNVHQ4EFgQUbhXQj/fF0g6M
z/swyJ0zE03ksWQwHwYDVR0jBBgwFoAUbhXQj/fF0g6Mz/swyJ0zE03ksWQwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQDsj/Qy0ywu/3DhE6iAINGNj0RebPW8pZx1T42LEdbxhwIgMpPTBo0yVTPoLUWs
Q4XSyi3SXVYJEA1x5+M3NRqWcDY=
-----END CERTIFICATE-----
)";
inline constexpr const char* kSelfSignedKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgSZVhiXwezsnS9Cnf
+Lk1kjbwlQfkn3Z98MMEW/dqAp2hRANCAAQB+GDy5tm80bx3d11cY2n1S5zeP5r3
vl1tXhToNhbDY1O9Eu6alhwWsMyZ7h1q9Dh3X4lskZNz4Y5vza9w1osI
-----END PRIVATE KEY-----
)";

// Writes the certificate and its key as PEM files into `directory`; their paths.
inline std::pair<std::string, std::string> writeSelfSignedCertificate(
    const std::filesystem::path& directory) {
  const auto certificate = (directory / "certificate.pem").string();
  const auto key = (directory / "key.pem").string();
  std::ofstream(certificate) << kSelfSignedCertificate;
  std::ofstream(key) << kSelfSignedKey;
  return {certificate, key};
}

}  // namespace trevalo::testing
