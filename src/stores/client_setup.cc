#include "client_setup.h"

namespace CLIENT_SETUP {

int SaveRunPolicy(const KtHandle<Local_DB::SecPolicy>& policy) {
  return POLICY::SetPolicy(policy, policy->computer_guid);
}

}  // namespace CLIENT_SETUP
