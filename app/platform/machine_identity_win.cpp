// The Windows reader of the machine identity; the whole file is Windows-only.
#ifdef _WIN32

#include "platform/machine_identity.h"
#include "utils/log.h"

#include <windows.h>

#include <vector>

namespace {

class WindowsMachineIdentity final : public MachineIdentity {
public:
    std::optional<QString> readMachineGuid() const override {
        try {
            const std::wstring subKey = L"SOFTWARE\\Microsoft\\Cryptography";
            const std::wstring valueName = L"MachineGuid";
            DWORD size = 256;  // bytes: 128 UTF-16 code units
            std::vector<wchar_t> buffer(128, L'\0');
            const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, subKey.c_str(), valueName.c_str(),
                                                RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, buffer.data(), &size);
            if (status != ERROR_SUCCESS) return std::nullopt;
            buffer.back() = L'\0';
            const QString text = QString::fromWCharArray(buffer.data());
            if (!isWellFormedGuid(text)) return std::nullopt;
            return text;
        } catch (...) {
            qCWarning(kavloPlatform) << "reading the machine id from the registry failed";
            return std::nullopt;
        }
    }
};

}  // namespace

std::unique_ptr<MachineIdentity> makeWindowsMachineIdentity() {
    return std::make_unique<WindowsMachineIdentity>();
}

#endif  // _WIN32
