#include "pages/installer_state.h"

InstallerState& GetInstallerState() {
    static InstallerState state;
    return state;
}
