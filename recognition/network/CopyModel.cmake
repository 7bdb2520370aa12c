# Copies the note network's model from the cache that scripts/network-model.sh fills (SOURCE) into the
# build (DEST), at every build, so that a model fetched after the build was configured is found. Without
# the model nothing is copied and the program runs without the network method.
foreach(name model.json group1-shard1of1.bin LICENSE)
  if(EXISTS "${SOURCE}/${name}")
    file(COPY_FILE "${SOURCE}/${name}" "${DEST}/${name}" ONLY_IF_DIFFERENT)
  endif()
endforeach()
