# Joins the kernel program fragments (*.cl in FRAGMENT_DIR, in the order of their names) into OUTPUT.
# A fragment's name begins with its place in the program: 000 the head, then the kernels in file order.
file(GLOB fragments ${FRAGMENT_DIR}/*.cl)
list(SORT fragments)
set(program "")
foreach(fragment ${fragments})
  file(READ ${fragment} text)
  string(APPEND program "${text}")
endforeach()
file(WRITE ${OUTPUT}.tmp "${program}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
