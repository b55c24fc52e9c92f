#pragma once
// Start-up of Coin, the VRML node library and the node classes, in the order a host uses.

namespace kdscene {
void initToolkit();
}
