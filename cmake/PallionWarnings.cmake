# Every target of the project is built warnings-clean at this level.
add_compile_options(-Wall -Wextra -Wpedantic)
