#pragma once

namespace till {

// Lets the stock units open their screens (the child-item browser of the item lookup).
// The program calls it once at start-up; tests call it before driving a unit.
void sfg_InstallStockScreens();

} // namespace till
