// The common root of the program's classes. It carries nothing: the owning
// list holds each class by its own type, so no virtual destructor is needed.
#pragma once

class TObject {};
