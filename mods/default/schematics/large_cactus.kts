# A large cactus: a trunk with an arm to each side. The bottom layer keeps the ground.
size 5 6 1
node . air chance=0
node C default:cactus
layer
.....
layer
..C..
layer
..C..
layer
CCCCC
layer
C.C.C
layer
..C..
