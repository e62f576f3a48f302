# Messages between the nodes of one door: a datagram socket and a locked node file per node in the
# folder the nodes share.
quenlow_host_sources(nodes
  ${CMAKE_CURRENT_LIST_DIR}/node_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/node_link.cpp)
quenlow_test(host_nodes_test ${CMAKE_CURRENT_LIST_DIR}/node_link_test.cpp)
