# The committed artwork under resources/art must be what tools/make_assets.py draws.
# A host-side check: the command is no target, so it runs without the Windows emulator.
add_test(NAME assets_in_step COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/make_assets.py --check)
