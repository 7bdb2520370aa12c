# Included by ctest before it runs the tests of a folder: every test starts in the program's own language,
# whatever the machine or the developer speaks (Qt's languages come from LANGUAGE first, then LC_ALL). A
# test of the English program asks for English itself (LANGUAGE=en LC_ALL=en_US.UTF-8 on its command).
unset(ENV{LANGUAGE})
unset(ENV{LC_MESSAGES})
set(ENV{LC_ALL} C.UTF-8)
