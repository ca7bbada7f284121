# xvfb-run -a takes the first free display from its start number; windows
# started together by ctest would race for the same one, so each run starts
# from a number of its own, taken from its work folder.
function(display_number_for work out)
  string(MD5 hash "${work}")
  string(SUBSTRING "${hash}" 0 4 hash)
  math(EXPR n "100 + 0x${hash} % 20000")
  set(${out} ${n} PARENT_SCOPE)
endfunction()
