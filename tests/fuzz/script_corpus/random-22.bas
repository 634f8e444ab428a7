Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 4
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(1) As Integer
Dim gsa(3) As Sprite
Const Limit = 4
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  gsp.Close
  gp = Make(Len(Str((-46 Mod gi))))
  For i1 = 83136 To Floor(Sqr(Abs(gd)))
    ga((((gi \ gi) + ga(&h3F)) \ (Twice(-79) * Twice(&h9F)))) = Floor(Sqr(Abs(Rnd())))
    gp = Make(Len(Str(Floor(gd))))
    ga(((Surface1.ScrollX + Limit) * Floor(Sqr(Abs(gd))))) = Limit
  Next
  Touch gsa(1)
End Sub
Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  gsp = Surface1.NewSprite(gp, RGB((&h4F + gi) And 255, 0, 0), ((gi + gi) \ Surface1.ScrollX))
  Select Case ((Len(gs) * ga(gi)) Mod gi)
    Case 0, 1
      For i3 = gi To ga(ga(&hCF)) Step -1
        gsp.Close
        gs = "t0"
        ga(Twice(&h7F)) = 274
      Next
    Case 2 To 5
      gsp = Surface1.NewSprite(gp, -68, (Floor(gd) Mod -41))
    Case Else
  End Select
  gd = 86.5
  For i1 = Twice(gi) To (RGB(gi And 255, 0, 0) \ (gi \ &hAF)) Step -1
    Surface1.Scroll 1, 0
    gsa(Len(gs & gs)) = gsp
    If Surface1.KeyTest(Key.Left) Then
      If ((gi * gi) \ Floor(gd)) < (Floor(gd) * ga(gi)) Then gi = gi + 1 Else gs = ""
    ElseIf True Then
      Surface1.Scroll 1, 0
    Else
      gb = gsp Is Nothing
    End If
  Next
  ga(ga(Twice(Floor(gd)))) = -27
  gsp.Group = Surface1.ScrollX
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  If Abs((gi * &hDF)) < Floor(gd) Then
    gp = Make(Len(Mid("t8", 1 + Abs(RGB(&h4F And 255, 0, 0) Mod 4))))
    If Not Limit < (64407 \ gi) Then
      If Limit < gi Then gi = gi + 1 Else gs = ""
      Do
        Touch gsa(0)
      Loop Until (Not Surface1.KeyTest(Key.Left) And (Surface1.KeyTest(Key.Left) And (gb And gb)))
      gs = Mid(Str(Surface1.ScrollX), 1 + Abs((Twice((gi * gi)) Mod ((-74 * -43) + Floor(gd))) Mod 4))
    ElseIf Not (gsp Is Nothing And Not gb) Then
      If Surface1.ScrollX < Surface1.ScrollX Then
        If True Then gi = gi + 1 Else gs = ""
        gsp.Group = Abs(Len(gs))
      ElseIf (Abs(gi) Mod (68596 + gi)) < Abs((&hCF * gi)) Then
        Touch gsa(2)
      Else
        gi = -32
      End If
    Else
    End If
    gi = (Abs(gi) * Twice(RGB(ga(69940) And 255, 0, 0)))
  ElseIf Not (True And Surface1.KeyTest(Key.Left)) Then
    gi = (((ga(&h4F) Mod (&h5F Mod gi)) \ Twice(ga(gi))) + RGB(((-31 \ gi) \ ga(1)) And 255, 0, 0))
  Else
    Surface1.Scroll 1, 0
  End If
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
