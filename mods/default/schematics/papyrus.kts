# A clump of papyrus standing in shallow water. The bottom layer keeps the ground.
size 3 5 3
node . air chance=0
node P default:papyrus
node p default:papyrus chance=127
layer
...
...
...
layer
.P.
PPP
.P.
layer
.P.
PPP
.P.
layer
...
.P.
...
layer
...
.p.
...
