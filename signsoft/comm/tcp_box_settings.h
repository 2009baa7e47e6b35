#pragma once
#include <string>

// Settings of the serial-to-Ethernet box's web form, used to change its baud rate.

// The HTTP port of the box's web form: registry value "TcpBoxHttpPort", 80 when unset.
int TcpBoxHttpPort();

// The HTTP Basic credential (Base64 of user and password) sent to the box. It lives in a
// file of its own beside the user's settings, readable by the user only; the factory
// credential of the box serves while none is stored. Never log or show it.
std::string TcpBoxCredential();
// Stores the credential (mode 0600). Raises platform::EStreamError when it cannot.
void SetTcpBoxCredential(const std::string& credential);
// The file that holds it.
std::string TcpBoxCredentialPath();
