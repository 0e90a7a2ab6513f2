// Between the parts of the test doubles; not for the tests.
#pragma once

// Program start goes through the fake exec log from now on (the fake
// console's install does it).
void fake_exec_plug_in();
