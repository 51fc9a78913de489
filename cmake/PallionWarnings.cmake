# Every target of the project is built warnings-clean at this level.
# Optional settings are structs filled with designated initializers that name
# only what differs from the defaults ({.progress = p, .cancel = c}); GCC's
# missing-initializer warning fires on exactly that form, so it is off.
add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
