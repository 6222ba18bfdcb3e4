# The terminal backend and the pure parts it is made of.
target_sources(statmon_platform PRIVATE
  cp437.cpp
  key_decoder.cpp
  renderer.cpp
  terminal_caps.cpp
  terminal.cpp
  tty.cpp
)
