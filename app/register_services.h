#pragma once

namespace qn {

class ServiceRegistry;

// Fills the registry in its fixed order; builds nothing.
void registerServices(ServiceRegistry &registry);

} // namespace qn
