# Writes DIR/files.json: {"name": size in bytes, ...} for each of FILES in DIR.
set(entries)
foreach(f ${FILES})
  file(SIZE ${DIR}/${f} size)
  list(APPEND entries "\"${f}\": ${size}")
endforeach()
list(JOIN entries ", " body)
file(WRITE ${DIR}/files.json "{${body}}\n")
