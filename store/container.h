// The open container.  The container layer fills this record in; until then
// the shell only holds and passes it.
#pragma once

namespace tv {

// One open container, owned by the shell from its open or create to its
// close.
struct StoreHandle {};

}  // namespace tv
